function Main()
  print("hello")
end
