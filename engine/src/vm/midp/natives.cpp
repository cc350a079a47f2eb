#include "vm/midp/state.h"
#include "vm/midp/audio.h"
#include "vm/midp/events.h"
#include "vm/midp/font.h"
#include "vm/midp/graphics.h"
#include "vm/midp/image.h"
#include "vm/midp/net.h"
#include "vm/midp/screen.h"
#include "vm/midp/storage.h"
#include "vm/midp/system.h"
#include "vm/vm.h"

namespace kv {

// Rows 43 and 44 share one function, and so do rows 45 and 46: the function tells the two
// forms apart by the number of arguments.
constexpr std::array<NativeRow, kMidpNativeCount> midp_natives = {{
    /*  1 */ {"vqx/vm/Midp.screenWidth()I", n_Midp_screenWidth},
    /*  2 */ {"vqx/vm/Midp.screenHeight()I", n_Midp_screenHeight},
    /*  3 */ {"vqx/vm/Midp.flush([III)V", n_Midp_flush},
    /*  4 */ {"javax/microedition/lcdui/Graphics.fillRect(IIII)V", n_Graphics_fillRect},
    /*  5 */ {"javax/microedition/lcdui/Graphics.drawRegion(Ljavax/microedition/lcdui/Image;IIIIIIII)V", n_Graphics_drawRegion},
    /*  6 */ {"javax/microedition/lcdui/Graphics.drawImage(Ljavax/microedition/lcdui/Image;III)V", n_Graphics_drawImage},
    /*  7 */ {"vqx/vm/Midp.sleeping()Z", n_Midp_sleeping},
    /*  8 */ {"vqx/vm/Midp.handlesSizeChange(Ljava/lang/Object;)Z", n_Midp_handlesSizeChange},
    /*  9 */ {"vqx/vm/Midp.notifyDestroyed()V", n_Midp_notifyDestroyed},
    /* 10 */ {"vqx/vm/Midp.startFailed(Ljava/lang/String;)V", n_Midp_startFailed},
    /* 11 */ {"vqx/vm/Midp.darkUi()Z", n_Midp_darkUi},
    /* 12 */ {"vqx/vm/Midp.uiPublish(Ljava/lang/String;)V", n_Midp_uiPublish},
    /* 13 */ {"vqx/vm/Midp.uiImage(I[III)V", n_Midp_uiImage},
    /* 14 */ {"vqx/vm/Midp.uiTakeText()Ljava/lang/String;", n_Midp_uiTakeText},
    /* 15 */ {"vqx/vm/Midp.getAppProperty(Ljava/lang/String;)Ljava/lang/String;", n_Midp_getAppProperty},
    /* 16 */ {"vqx/vm/Midp.platformRequest(Ljava/lang/String;)Z", n_Midp_platformRequest},
    /* 17 */ {"vqx/vm/Midp.resource(Ljava/lang/String;)[B", n_Midp_resource},
    /* 18 */ {"vqx/vm/Midp.audioOpen([BLjava/lang/String;)I", n_Midp_audioOpen},
    /* 19 */ {"vqx/vm/Midp.audioCmd(III)V", n_Midp_audioCmd},
    /* 20 */ {"vqx/vm/Midp.audioTone(III)V", n_Midp_audioTone},
    /* 21 */ {"vqx/vm/Midp.screenChanged(ILjava/lang/String;)V", n_Midp_screenChanged},
    /* 22 */ {"vqx/vm/Events.next([I)V", n_Events_next},
    /* 23 */ {"vqx/vm/Events.post(III)V", n_Events_post},
    /* 24 */ {"javax/microedition/lcdui/Graphics.fill([IIIIIIIIIII)V", n_Graphics_fill},
    /* 25 */ {"javax/microedition/lcdui/Graphics.line([IIIIIIIIIII)V", n_Graphics_line},
    /* 26 */ {"javax/microedition/lcdui/Graphics.triangle([IIIIIIIIIIIII)V", n_Graphics_triangle},
    /* 27 */ {"javax/microedition/lcdui/Graphics.arc([IIIIIIIIIIIIZI)V", n_Graphics_arc},
    /* 28 */ {"javax/microedition/lcdui/Graphics.roundRect([IIIIIIIIIIIIZI)V", n_Graphics_roundRect},
    /* 29 */ {"javax/microedition/lcdui/Graphics.blit([IIIIII[IIIIIIIII)V", n_Graphics_blit},
    /* 30 */ {"javax/microedition/lcdui/Graphics.rgb([IIIIII[IIIIIIIZ)V", n_Graphics_rgb},
    /* 31 */ {"javax/microedition/lcdui/Graphics.text([IIIIIILjava/lang/String;IIIII)V", n_Graphics_text},
    /* 32 */ {"javax/microedition/lcdui/Font.measure(Ljava/lang/String;II)I", n_Font_measure},
    /* 33 */ {"javax/microedition/lcdui/Font.baseline(II)I", n_Font_baseline},
    /* 34 */ {"javax/microedition/lcdui/Image.decode([BII[I)[I", n_Image_decode},
    /* 35 */ {"vqx/vm/Storage.load(Ljava/lang/String;)[B", n_Storage_load},
    /* 36 */ {"vqx/vm/Storage.save(Ljava/lang/String;[B)V", n_Storage_save},
    /* 37 */ {"vqx/vm/Storage.delete(Ljava/lang/String;)Z", n_Storage_delete},
    /* 38 */ {"vqx/vm/Storage.list()[Ljava/lang/String;", n_Storage_list},
    /* 39 */ {"vqx/vm/Storage.size(Ljava/lang/String;)J", n_Storage_size},
    /* 40 */ {"vqx/vm/Storage.modified(Ljava/lang/String;)J", n_Storage_modified},
    /* 41 */ {"vqx/vm/Storage.backup(Ljava/lang/String;)[B", n_Storage_backup},
    /* 42 */ {"vqx/vm/Storage.setAside(Ljava/lang/String;)V", n_Storage_setAside},
    /* 43 */ {"vqx/vm/Net.connect(Ljava/lang/String;I)I", n_Net_connect},
    /* 44 */ {"vqx/vm/Net.connect(Ljava/lang/String;II)I", n_Net_connect},
    /* 45 */ {"vqx/vm/Net.connectTls(Ljava/lang/String;I)I", n_Net_connectTls},
    /* 46 */ {"vqx/vm/Net.connectTls(Ljava/lang/String;II)I", n_Net_connectTls},
    /* 47 */ {"vqx/vm/Net.raced(I)I", n_Net_raced},
    /* 48 */ {"vqx/vm/Net.peerCertificates(I)[[B", n_Net_peerCertificates},
    /* 49 */ {"vqx/vm/Net.setTimeout(II)V", n_Net_setTimeout},
    /* 50 */ {"vqx/vm/Net.read(I[BII)I", n_Net_read},
    /* 51 */ {"vqx/vm/Net.write(I[BII)I", n_Net_write},
    /* 52 */ {"vqx/vm/Net.available(I)I", n_Net_available},
    /* 53 */ {"vqx/vm/Net.close(I)V", n_Net_close},
}};

}  // namespace kv
