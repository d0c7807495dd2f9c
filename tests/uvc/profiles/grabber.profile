# An HDMI grabber: motion JPEG at full HD and 720p, uncompressed only at low
# rates (what the USB 2.0 bus carries), and few controls.
product Test HDMI Capture
maker DUVEZ test bed
serial G0001
ids 0x1d6b 0x0105
format mjpeg 1920x1080 30 60
format mjpeg 1280x720 60 30
format yuyv 1920x1080 5
format yuyv 1280x720 10
control brightness -128 127 0
control contrast 0 255 128
