#pragma once
// Singleton<T>: one T for the process, made on first access.
//
//     Singleton<PlatformModel>::Instance().version;
//
// T needs a parameterless constructor. Meant for the main thread (every user is there); the
// first access is nevertheless safe from any thread, since the object is a function-local static.
// The object lives until the process ends. No namespace: the game code names it bare.
#include <type_traits>

template <class T>
    requires std::is_class_v<T> && std::is_default_constructible_v<T>
class Singleton {
public:
    Singleton() = delete;

    static T& Instance()
    {
        static T s_instance;
        return s_instance;
    }
};
