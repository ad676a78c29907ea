# The editor's pictures as tools/art writes them: file, width, height and PNG colour type (2 RGB, 6 RGBA).
set(VANTIK_ART_PICTURES
    background.png:1280:720:2
    corner.png:860:860:6
    glow.png:1280:720:2
    logo.png:64:64:6
    name_frame.png:400:72:6
    gear.png:48:48:6
    chevron_left.png:16:28:6
    chevron_right.png:16:28:6
    panel_frame.png:1141:682:6
    pill_off.png:160:77:6
    pill_on.png:160:78:6
    wave_frame.png:868:397:6
    knob_face.png:160:160:6
    knob_glow.png:256:256:2)
