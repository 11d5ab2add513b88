#include "framework/net/MsgProcessor.h"

namespace Basalt {

void MsgProcessor::Handle(const NetMessage& msg)
{
    auto it = handlerMap.find(std::type_index(typeid(msg)));
    if (it == handlerMap.end())
        return;
    // The list (not the iterator) stays valid while handlers register more; those join from the
    // next message on.
    auto& list = it->second;
    const size_t count = list.size();
    for (size_t i = 0; i < count; ++i) {
        std::shared_ptr<Handler> handler = list[i];
        (*handler)(msg);
    }
}

} // namespace Basalt
