#pragma once
// Private to platform/bundle: the worker threads that open bundle files and read asset bytes
// off the main thread.
#include <functional>

namespace Platform::Detail {

// Runs job on one of the bundle workers (started at first use, joined at process exit). Jobs
// run in the order queued, WORKER_COUNT at a time. A job must not touch engine objects: it works
// on the shared state of its request and publishes its result through that state's atomics.
void RunOnBundleWorker(std::function<void()> job);

} // namespace Platform::Detail
