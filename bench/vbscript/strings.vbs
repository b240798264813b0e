s = ""
For i = 1 To 20000
    s = s & "item" & i & ";"
Next
result = Len(s)
