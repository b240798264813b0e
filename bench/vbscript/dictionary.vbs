Set d = CreateObject("Scripting.Dictionary")
For i = 1 To 200000
    d.Add "k" & i, i
Next
total = 0
For i = 1 To 200000
    If d.Exists("k" & i) Then total = total + d("k" & i)
Next
For i = 1 To 200000 Step 2
    d.Remove "k" & i
Next
result = d.Count + total
