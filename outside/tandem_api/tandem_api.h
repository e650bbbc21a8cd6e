#pragma once

// The IPC library the client loads by name. The client calls its functions by
// number with one argument buffer; the library serves one unix socket and hands
// frames back through a sink.
//
// Argument buffer: each argument appended in order.
//   byte list: int32 length (little-endian) followed by that many bytes
//   text:      its UTF-8 bytes as a byte list
//   sink:      the handle from tandem_api_sink_new, as decimal text
//
// Functions:
//   1 initApp                       ()
//   4 restartIpcServer              (path: text, sink)
//   5 sendIpcMessage                (message: byte list)
//   6 stopIpcServer                 ()
//
// Results arrive once per call through the result callback, possibly on another
// thread: status 0 is success (no bytes), status 1 an error whose bytes hold a
// UTF-8 text as a byte list.
//
// Sink items: kind 0 is a frame, kind 1 an error text; both as a byte list.
// Frame byte 0 is its type: 0 ready, 1 connected, 2 disconnected, 3 data (the
// message follows), 4 error (a UTF-8 text follows).
//
// Pointers handed to a callback are valid only during that call. After
// tandem_api_sink_drop returns, the sink's callback is never called again.
//
// Messages on the socket: 4-byte little-endian length, then the message bytes
// (UTF-8 JSON); at most 64 MiB each.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*tandem_api_sink_fn)(void *context, int32_t kind, const uint8_t *bytes, int32_t length);
typedef void (*tandem_api_result_fn)(void *context, int32_t status, const uint8_t *bytes, int32_t length);

__attribute__((visibility("default"))) uint32_t tandem_api_content_hash(void);
__attribute__((visibility("default"))) int64_t tandem_api_sink_new(tandem_api_sink_fn fn, void *context);
__attribute__((visibility("default"))) void tandem_api_sink_drop(int64_t handle);
__attribute__((visibility("default"))) void tandem_api_call(int32_t function, const uint8_t *args, int32_t length,
                                                            tandem_api_result_fn done, void *context);

#ifdef __cplusplus
}
#endif
