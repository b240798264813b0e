total = 0
For i = 1 To 10000000
    total = total + i
Next
result = total
