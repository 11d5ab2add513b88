#pragma once
// WebService — the transfer thread behind every WebRequest.
//
// It starts by itself with the first WebRequest::Send and owns every transfer until it ends.
// Shut it down when the application quits: every transfer still running finishes with Aborted,
// and the thread is joined. A later Send starts it again. It also shuts down by itself when
// the process exits normally.
namespace Platform {

class WebService {
public:
    // Aborts every request still running and joins the transfer thread. Any thread except the
    // transfer thread itself (that is, not from an onData callback).
    static void Shutdown();
    // Requests sent and not finished yet.
    static int ActiveCount();
};

} // namespace Platform
