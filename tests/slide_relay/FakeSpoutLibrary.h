// What a fake "SpoutLibrary.dll" records of the calls the relay made, read by the tests
// through the library's export "FakeSpoutRecordOf". Plain C layout: it crosses modules.
#pragma once

struct FakeSpoutRecord {
  char senderName[512];
  unsigned long long setSenderNameCalls;
  unsigned long long framesAccepted;
  unsigned long long framesRefused;
  unsigned int lastWidth;
  unsigned int lastHeight;
  unsigned int lastFormat;
  int lastInvert;
  unsigned char lastFirstByte;
  unsigned char lastFinalByte;
  unsigned long long releaseSenderCalls;
  unsigned long releaseSenderArgument;
  unsigned long long objectsCreated;
  unsigned long long objectsReleased;
};

using FakeSpoutRecordOfFunc = FakeSpoutRecord* (*)();
