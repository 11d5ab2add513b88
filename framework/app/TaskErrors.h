#pragma once
// The named errors the task library raises.
//
//     try { source.SetResult(1); }
//     catch (const Basalt::InvalidOperationException& e) { /* the task had already completed */ }
//
// InvalidOperationException  an operation that the object's current state forbids (a forbidden
//                            state change, setting a completed task, the dispatcher used before
//                            Initialize or initialized off the main thread)
// ArgumentException          an argument that cannot be used; ArgumentNullException when it is missing
// ThreadAbortException       raised inside a task's action by Task<>::ThrowIfAbortRequested once
//                            AbortThread was asked for; it ends the task Aborted (see Task.h)
#include <stdexcept>
#include <string>

namespace Basalt {

class InvalidOperationException : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class ArgumentException : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

class ArgumentNullException : public ArgumentException {
public:
    using ArgumentException::ArgumentException;
};

class ThreadAbortException : public std::runtime_error {
public:
    ThreadAbortException() : std::runtime_error("Thread was being aborted.") {}
};

} // namespace Basalt
