i = 0
s = 0
t = 0
Do While i < 250000
    s = s + i
    If i > 10 Then
        t = i
    End If
    i = i + 1
Loop
result = s
