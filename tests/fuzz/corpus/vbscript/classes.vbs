Class Counter
  Private m_n
  Sub Class_Initialize : m_n = 0 : End Sub
  Public Property Get N : N = m_n : End Property
  Public Sub Add(by) : m_n = m_n + by : End Sub
End Class
Set c = New Counter
c.Add 3
Set d = CreateObject("Scripting.Dictionary")
d.Add "k", c
WScript.Echo d("k").N, TypeName(c)
