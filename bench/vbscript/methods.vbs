Class Counter
    Private m_n
    Private Sub Class_Initialize
        m_n = 0
    End Sub
    Public Sub Add(x)
        m_n = m_n + x
    End Sub
    Public Property Get Value
        Value = m_n
    End Property
End Class
Set c = New Counter
For i = 1 To 1000000
    c.Add i
Next
result = c.Value
