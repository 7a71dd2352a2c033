// The C interface of "SpoutDX.dll", the frame transport: senders, receivers and the list of
// senders, over the session's shared memory. No GL. Only C types cross: each module has its
// own C++ runtime. Every function catches its own failures; none throws. The receiver's calls
// and the list take no lock and wait for no other process.
#pragma once

#include <stddef.h>
#include <stdint.h>

extern "C" {

#define SPOUT_TRANSPORT_API_VERSION 1u

typedef struct SpoutTransportSender SpoutTransportSender;
typedef struct SpoutTransportReceiver SpoutTransportReceiver;

typedef struct SpoutFrameInfo {
  uint64_t serial;  // the sender's registration: a restarted sender has a new one
  uint64_t frameNumber;
  uint32_t width;
  uint32_t height;
} SpoutFrameInfo;

// Results of the receiver's reads.
enum {
  SPOUT_READ_FRAME = 0,      // the consumer took a whole frame (header read: it is described)
  SPOUT_READ_UNCHANGED = 1,  // the newest frame is the `known` one
  SPOUT_READ_NO_SENDER = 2,  // no live sender of that name
  SPOUT_READ_NO_FRAME = 3,   // the sender has no well-formed frame
  SPOUT_READ_BUSY = 4,       // the writer stayed inside publishing; the consumer was not called
  SPOUT_READ_TORN = 5,       // the copy was overwritten while taken; the consumer was not called
  SPOUT_READ_REFUSED = 6,    // the consumer refused the frame
  SPOUT_READ_FAILED = 7      // bad arguments or no memory
};

// Takes a whole frame's tightly packed BGRA rows, a private copy of the shared frame to be used
// before it returns; 0 refuses them. Called at most once per read.
typedef int (*SpoutFrameConsumer)(void* context, const unsigned char* pixels, uint32_t width,
                                  uint32_t height);

#define SPOUT_MAX_SENDERS 64
#define SPOUT_MAX_NAME_BYTES 256  // with the terminating NUL

typedef struct SpoutSenderNames {
  int32_t count;
  char names[SPOUT_MAX_SENDERS][SPOUT_MAX_NAME_BYTES];
} SpoutSenderNames;

typedef struct SpoutTransportApi {
  uint32_t version;
  uint32_t structBytes;
  // Claims `name` (1 to 255 bytes, any but NUL); null while another live sender holds it.
  SpoutTransportSender* (*CreateSender)(const char* name);
  // Publishes tightly packed BGRA rows, top row first (bottom row first when flipRows).
  // 1 when published; 0 for null pixels, a side of 0 or over 16384, more than 256 MiB.
  int (*SendFrame)(SpoutTransportSender* sender, const unsigned char* pixels, uint32_t width,
                   uint32_t height, int flipRows);
  // Unregisters the sender and removes its shared objects.
  void (*DestroySender)(SpoutTransportSender* sender);

  // Follows the sender of exactly `name`, whether or not it exists yet.
  SpoutTransportReceiver* (*CreateReceiver)(const char* name);
  int (*ReadHeader)(SpoutTransportReceiver* receiver, SpoutFrameInfo* info);
  // Hands the newest frame to `consume` unless it is `known` (may be null).
  int (*ReadFrame)(SpoutTransportReceiver* receiver, const SpoutFrameInfo* known,
                   SpoutFrameConsumer consume, void* context, SpoutFrameInfo* info);
  void (*DestroyReceiver)(SpoutTransportReceiver* receiver);

  // The live senders in the order they registered; 0 when the registry cannot be read.
  int (*ListSenders)(SpoutSenderNames* names);
} SpoutTransportApi;

// Exported as "GetSpoutTransport": the table for `version`, null when it is not supported.
typedef const SpoutTransportApi* (*GetSpoutTransportFunc)(uint32_t version);
}
