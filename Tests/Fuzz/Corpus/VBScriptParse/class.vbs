Class C
  Public Default Property Get P(i) : P = i : End Property
End Class
With New C
  x = .P(1) & #1/2/2024# & &HFF
End With
