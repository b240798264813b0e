Option Explicit
Dim a
a = 1
b = 2