package vqx.vm;

import java.util.Date;
import javax.wireless.messaging.TextMessage;

/** A text message that is never sent or received, so it has no time stamp. */
final class SmsText implements TextMessage {
    private String address;
    private String text;

    SmsText(String address) {
        this.address = address;
    }

    public String getAddress() {
        return address;
    }

    public void setAddress(String addr) {
        address = addr;
    }

    public Date getTimestamp() {
        return null;
    }

    public String getPayloadText() {
        return text;
    }

    public void setPayloadText(String data) {
        text = data;
    }
}
