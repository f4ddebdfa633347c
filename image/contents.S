// The two things that differ from one image to the next. make-image.sh names the files.

        .section .rodata.MSG_NOTICE, "a"
        .globl  MSG_NOTICE
MSG_NOTICE:
        .incbin NOTICE_FILE
        .byte   0

        .section .payload, "a"
        .incbin STREAM_FILE
