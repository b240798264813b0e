Class Stack
    Private items()
    Private count
    Private Sub Class_Initialize
        ReDim items(4) : count = 0
    End Sub
    Public Sub Push(ByVal v)
        If count > UBound(items) Then ReDim Preserve items(count * 2)
        items(count) = v : count = count + 1
    End Sub
    Public Property Get Top
        If count = 0 Then Err.Raise 5 Else Top = items(count - 1)
    End Property
End Class
With New Stack
    .Push 1 : .Push "two"
    x = .Top
End With
Do
    i = i + 1
    If i > 3 Then Exit Do
Loop Until False
While i > 0 : i = i - 1 : Wend
For Each v In Array(1, 2, #1/2/2024#, &HFF, 1.5E3)
Next
