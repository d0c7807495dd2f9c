# A USB webcam as most are: uncompressed YUYV at small sizes, motion JPEG up
# to 720p, all at 30 frames a second, and the usual picture controls with a
# webcam's own ranges.
product Test Webcam C1
maker DUVEZ test bed
serial W0001
ids 0x1d6b 0x0104
format yuyv 640x480 30
format yuyv 320x240 30
format mjpeg 1280x720 30
format mjpeg 640x480 30
control brightness -64 64 0
control contrast 0 95 32
control saturation 0 100 64
control hue -2000 2000 0
control sharpness 0 7 2
