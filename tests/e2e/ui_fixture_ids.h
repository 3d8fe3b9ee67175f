// Control and command ids of the UI fixture, shared by the fixture and the
// tests that drive it.
#pragma once

enum UiFixtureId : int {
  kMemo = 101,
  kCombo = 102,
  kCheck = 103,
  kOk = 104,
  kList = 105,
  kTicks = 106,  // hidden; the number of timer ticks so far
  kAskCommand = 201,
};
