-- Protocol numbers shared with the local game server, and the connection event codes.
return {
  Hello = 1,
  Welcome = 2,
  Bye = 5,
  Greeting = 10,
  Greetings = 3,
  Connect = 100,
  ConnectFail = 101,
  ConnectClose = 106,
}
