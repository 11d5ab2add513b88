#pragma once
// MsgProcessor — a message coder with a dispatch table.
//
// A subclass (the game's) turns payload bytes into message objects and back; the base routes each
// decoded message to the handlers registered for its exact run-time type:
//
//     struct LoginReply : Basalt::NetMessage { int32_t result = 0; };
//
//     class GameCoder : public Basalt::MsgProcessor {
//     public:
//         std::vector<uint8_t> Encode(const Basalt::NetMessage& msg) override;
//         std::unique_ptr<Basalt::NetMessage> Decode(std::span<const uint8_t> data) override;
//     };
//
//     GameCoder coder;
//     coder.AddHandler<LoginReply>([](const LoginReply& r) { ... });
//     client.OnPacketReceived += ...([&](const std::vector<uint8_t>& payload) {
//         if (auto msg = coder.Decode(payload)) coder.Handle(*msg);
//     });
//
// Dispatch is by the exact type: a handler registered for a base class is not called for a message
// of a derived class, and a message whose type has no handlers is dropped without a word. Handlers
// of one type run in registration order; registering the same handler twice calls it twice. There
// is no removal. An exception thrown by a handler reaches the caller of Handle, and the handlers
// after it are not called for that message.
//
// No lock: register and dispatch on one thread (the main thread, where the clients deliver).
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Basalt {

// Root of every message class: polymorphic, so that dispatch sees the run-time type.
class NetMessage {
public:
    virtual ~NetMessage() = default;
};

class MsgProcessor {
public:
    using Handler = std::function<void(const NetMessage&)>;

    virtual ~MsgProcessor() = default;

    // The subclass's coding.
    virtual std::vector<uint8_t> Encode(const NetMessage& msg) = 0;
    virtual std::unique_ptr<NetMessage> Decode(std::span<const uint8_t> data) = 0;

    // Registers `handler` (anything callable with a const T&) for messages whose type is exactly T.
    template <class T, class F> void AddHandler(F&& handler)
    {
        static_assert(std::is_base_of_v<NetMessage, T>, "messages derive from Basalt::NetMessage");
        static_assert(std::is_invocable_v<F&, const T&>, "the handler takes a const T&");
        handlerMap[std::type_index(typeid(T))].push_back(
            std::make_shared<Handler>([h = std::forward<F>(handler)](
                                          const NetMessage& msg) mutable { h(static_cast<const T&>(msg)); }));
    }

    // Calls every handler registered for the message's exact type, in registration order.
    void Handle(const NetMessage& msg);

protected:
    MsgProcessor() = default;

private:
    // Shared so that a handler that registers more handlers while it runs does not pull itself
    // out from under its own call when the list grows.
    std::unordered_map<std::type_index, std::vector<std::shared_ptr<Handler>>> handlerMap;
};

} // namespace Basalt
