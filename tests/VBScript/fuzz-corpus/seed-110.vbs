t = TimeSerial(13, 45, 30)
WScript.Echo Hour(t), Minute(t), Second(t), t