Option Explicit
Dim i, s, a(3)
For i = 0 To 3 : a(i) = i * 2 : Next
s = Join(a, ",")
If InStr(s, "4") > 0 Then s = s & "!" Else s = ""
Select Case Len(s)
Case 1, 2 : s = "short"
Case Is > 5 : s = UCase(s)
Case Else : s = LCase(s)
End Select
Do While i > 0 : i = i - 1 : Loop
WScript.Echo s, Not "#FALSE#"
