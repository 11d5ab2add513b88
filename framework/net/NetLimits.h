#pragma once
// NetLimits — how much a network client (TcpClient, ClientConnection) holds for a slow game or a
// slow peer, and how long it waits for a peer that reads nothing.
//
// A client keeps two queues that the other side can fill: the events its I/O thread cut from the
// stream, waiting for Tick, and the bytes it was asked to send, waiting for the peer to take them.
// Both are bounded, so that neither a flooding server nor a server that stopped reading can make the
// game run out of memory:
//
//   receiveEvents, receiveBytes  While more events than receiveEvents, or more received bytes than
//                                receiveBytes (payloads, or whole packets), wait for Tick, the client
//                                reads nothing more from its socket: the system's buffers fill up and
//                                TCP slows the peer down. Tick takes the events and reading resumes.
//                                Nothing is dropped and the order of the stream is kept. The queue
//                                passes a bound by at most what one receive holds (64 KiB of stream).
//   sendBytes                    A send that would take the bytes waiting to be written past this is
//                                refused: SendBytes / SendString / SendPacket answer false, and the
//                                first refusal of a run of them prints one line on Net at Error (the
//                                next accepted send ends the run). A single message larger than the
//                                bound still goes when nothing waits. TcpClient's queue
//                                (QueueBytes) keeps what was refused for a later Tick.
//   sendTimeLimit                Seconds of real time. A write that makes no progress for that long
//                                (the peer takes none of our bytes) ends the connection: Tick raises
//                                OnDisconnect(ERROR_RPC_CONNECTION_TIMED_OUT), the code of a failed
//                                send. 0, the default: wait for ever, as a plain socket does.
//
//     Basalt::NetLimits limits;        // the defaults below
//     limits.sendTimeLimit = 20;
//     client.SetLimits(limits);        // main thread; applies at once (a write already under way
//                                      // is timed from its last progress)
//
// Values of 0 or less for the three bounds mean "no bound".
#include <cstdint>

namespace Basalt {

struct NetLimits {
    static constexpr int32_t DEFAULT_RECEIVE_EVENTS = 8192;
    static constexpr int64_t DEFAULT_RECEIVE_BYTES = 1 << 20; // 1 MiB
    static constexpr int64_t DEFAULT_SEND_BYTES = 1 << 20;    // 1 MiB

    int32_t receiveEvents = DEFAULT_RECEIVE_EVENTS;
    int64_t receiveBytes = DEFAULT_RECEIVE_BYTES;
    int64_t sendBytes = DEFAULT_SEND_BYTES;
    float sendTimeLimit = 0;

    // Whether `events` waiting for Tick holding `bytes` pass the receive bounds.
    bool ReceiveFull(int64_t events, int64_t bytes) const
    {
        return (receiveEvents > 0 && events > receiveEvents) || (receiveBytes > 0 && bytes > receiveBytes);
    }
    // Whether a send of `size` bytes must be refused while `waiting` bytes wait to be written.
    bool SendRefused(int64_t waiting, int64_t size) const
    {
        return sendBytes > 0 && waiting > 0 && waiting + size > sendBytes;
    }
};

} // namespace Basalt
