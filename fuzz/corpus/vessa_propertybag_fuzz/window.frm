# frmVessa: the window's stored definition. One section per control, in creation order:
# its kind, parent (the window when absent) and place in pixels, then its settings; each
# GoldButton's section holds its persisted entries with lower-case keys, as stored.

[frmVessa]
kind = "Form"
clientwidth = 770
clientheight = 181
font = font "Tahoma" 9

[Label1(0)]
kind = "Label"
left = 128
top = 12
width = 129
height = 17
caption = "提取码或者完整链接："
font = font "Tahoma" 8.25

[txtCode]
kind = "TextBox"
left = 256
top = 8
width = 273
height = 23
backcolor = 0xC0FFFF
forecolor = 0x4000
alignment = 2
font = font "Tahoma" 9

[cmdGetURL]
kind = "GoldButton"
left = 536
top = 8
width = 101
height = 21
caption = "读取"
alignment = 2
forecolor = 0x80000012
skindisabledtext = 0x80000010
skinhighlight = 0x80000014
font = font "Tahoma" 9
onhover = 5

[Frame1]
kind = "Frame"
left = 4
top = 32
width = 761
height = 117
caption = ""

[Label1(1)]
kind = "Label"
parent = "Frame1"
left = 16
top = 20
width = 57
height = 17
caption = "文件名："
font = font "Tahoma" 9

[Text3(0)]
kind = "TextBox"
parent = "Frame1"
left = 76
top = 16
width = 233
height = 23
backcolor = 0xE0E0E0
forecolor = 0xC00000
locked = True
font = font "Tahoma" 9

[Label1(2)]
kind = "Label"
parent = "Frame1"
left = 404
top = 20
width = 57
height = 17
caption = "SHA1值："
font = font "Tahoma" 8.25

[Text3(1)]
kind = "TextBox"
parent = "Frame1"
left = 464
top = 16
width = 289
height = 23
backcolor = 0xE0E0E0
forecolor = 0xC00000
locked = True
font = font "Tahoma" 9

[Label1(3)]
kind = "Label"
parent = "Frame1"
left = 4
top = 44
width = 69
height = 17
caption = "电信链接："
font = font "Tahoma" 9

[Text3(2)]
kind = "TextBox"
parent = "Frame1"
left = 76
top = 40
width = 553
height = 23
backcolor = 0xE0E0E0
forecolor = 0xC00000
locked = True
font = font "Tahoma" 9

[Command3]
kind = "GoldButton"
parent = "Frame1"
left = 632
top = 41
width = 53
height = 21
caption = "复制"
alignment = 2
forecolor = 0x80000012
skindisabledtext = 0x80000010
skinhighlight = 0x80000014
font = font "Tahoma" 9
onhover = 5

[cmdTD1]
kind = "GoldButton"
parent = "Frame1"
left = 688
top = 41
width = 65
height = 21
caption = "迅雷下载"
alignment = 2
forecolor = 0x80000012
skindisabledtext = 0x80000010
skinhighlight = 0x80000014
font = font "Tahoma" 9
onhover = 5

[Label1(4)]
kind = "Label"
parent = "Frame1"
left = 4
top = 68
width = 69
height = 17
caption = "网通链接："
font = font "Tahoma" 9

[Text3(3)]
kind = "TextBox"
parent = "Frame1"
left = 76
top = 64
width = 553
height = 23
backcolor = 0xE0E0E0
forecolor = 0xC00000
locked = True
font = font "Tahoma" 9

[Command4]
kind = "GoldButton"
parent = "Frame1"
left = 632
top = 65
width = 53
height = 21
caption = "复制"
alignment = 2
forecolor = 0x80000012
skindisabledtext = 0x80000010
skinhighlight = 0x80000014
font = font "Tahoma" 9
onhover = 5

[cmdTD2]
kind = "GoldButton"
parent = "Frame1"
left = 688
top = 65
width = 65
height = 21
caption = "迅雷下载"
alignment = 2
forecolor = 0x80000012
skindisabledtext = 0x80000010
skinhighlight = 0x80000014
font = font "Tahoma" 9
onhover = 5

[Label1(5)]
kind = "Label"
parent = "Frame1"
left = 4
top = 92
width = 69
height = 17
caption = "备份链接："
font = font "Tahoma" 9

[Text3(4)]
kind = "TextBox"
parent = "Frame1"
left = 76
top = 88
width = 553
height = 23
backcolor = 0xE0E0E0
forecolor = 0xC00000
locked = True
font = font "Tahoma" 9

[Command5]
kind = "GoldButton"
parent = "Frame1"
left = 632
top = 89
width = 53
height = 21
caption = "复制"
alignment = 2
forecolor = 0x80000012
skindisabledtext = 0x80000010
skinhighlight = 0x80000014
font = font "Tahoma" 9
onhover = 5

[cmdTD3]
kind = "GoldButton"
parent = "Frame1"
left = 688
top = 89
width = 65
height = 21
caption = "迅雷下载"
alignment = 2
forecolor = 0x80000012
skindisabledtext = 0x80000010
skinhighlight = 0x80000014
font = font "Tahoma" 9
onhover = 5

[GoldButton3]
kind = "GoldButton"
left = 4
top = 152
width = 161
height = 21
caption = "关闭显示器，休息一下"
alignment = 2
forecolor = 0x80000012
skindisabledtext = 0x80000010
skinhighlight = 0x80000014
font = font "Tahoma" 9
onhover = 5

[LabelLinkTavrel]
kind = "Label"
left = 620
top = 160
width = 137
height = 17
caption = "Quorvin..."
alignment = 1
font = font "Tahoma" 9 bold
forecolor = 0xC00000
mousepointer = 14
tooltiptext = "点击此处反馈问题..."

[Text1]
kind = "TextBox"
left = 4
top = 380
width = 761
height = 61
multiline = True
scrollbars = 3
visible = False
