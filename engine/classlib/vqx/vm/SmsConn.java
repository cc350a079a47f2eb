package vqx.vm;

import java.io.IOException;
import javax.wireless.messaging.Message;
import javax.wireless.messaging.MessageConnection;

/**
 * The "sms" connection of a desktop without a phone line: messages can be
 * made and filled in, but sending and receiving fail at once (receiving
 * never waits, so a game's listener thread cannot hang on it).
 */
public final class SmsConn implements MessageConnection {
    /** The whole URL given to Connector, also the default address of new messages. */
    private final String address;

    public SmsConn(String url) {
        address = url;
    }

    public Message newMessage(String type) {
        return newMessage(type, address);
    }

    /** Always a text message: a binary one could not be sent either. */
    public Message newMessage(String type, String address) {
        return new SmsText(address);
    }

    public void send(Message msg) throws IOException {
        throw new IOException("Không Hỗ Trợ Gửi SMS");
    }

    public Message receive() throws IOException {
        throw new IOException("Không Hỗ Trợ Nhận SMS");
    }

    public int numberOfSegments(Message msg) {
        return 1;
    }

    public void close() {
    }
}
