#include "framework/app/Dispatcher.h"

#include "platform/Console.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/TypeRegistry.h"

#include <iterator>
#include <mutex>
#include <thread>

namespace Basalt {

namespace {
// Static initialisation runs on the thread the process started on.
const std::thread::id s_mainThread = std::this_thread::get_id();
} // namespace

struct Dispatcher::Queue {
    enum class Phase { Unopened, Open, Closed };
    std::mutex lock;
    std::vector<std::function<void()>> items;
    Phase phase = Phase::Unopened;
};

std::atomic<Dispatcher*> Dispatcher::_instance { nullptr };
std::atomic<bool> Dispatcher::_initialized { false };

Dispatcher::Queue& Dispatcher::SharedQueue()
{
    // Never freed: workers may queue while the process exits.
    static Queue* s_queue = new Queue;
    return *s_queue;
}

bool Dispatcher::IsMainThread() { return std::this_thread::get_id() == s_mainThread; }

void RegisterDispatcherType()
{
    if (Platform::TypeRegistry::Of<Dispatcher>() == nullptr)
        Platform::TypeRegistry::Register<Dispatcher, Platform::Component>("Basalt.Dispatcher")
            .Method(Dispatcher::INITIALIZE_MESSAGE, &Dispatcher::InitializeInstance);
}

void Dispatcher::Initialize()
{
    if (_initialized.load(std::memory_order_acquire))
        return;
    if (!IsMainThread())
        throw InvalidOperationException("Dispatcher.Initialize() - must first be called on the main thread.");
    if (Platform::Engine::Current() == nullptr)
        throw InvalidOperationException("Dispatcher.Initialize() - no engine is running.");
    RegisterDispatcherType();
    Platform::GameObject* object = Platform::GameObject::Find(OBJECT_NAME);
    if (object == nullptr)
        object = Platform::GameObject::Create(OBJECT_NAME);
    Dispatcher* dispatcher = object->GetComponent<Dispatcher>();
    if (dispatcher == nullptr)
        dispatcher = object->AddComponent<Dispatcher>();
    object->MarkSurviveSceneLoad();
    dispatcher->InitializeInstance();
    _instance.store(dispatcher, std::memory_order_release);
    _initialized.store(true, std::memory_order_release);
    object->SendMessage(INITIALIZE_MESSAGE);
}

void Dispatcher::InitializeInstance()
{
    m_q = &SharedQueue();
    std::lock_guard lock(m_q->lock);
    m_q->phase = Queue::Phase::Open;
}

Dispatcher& Dispatcher::instance()
{
    Dispatcher* dispatcher = _instance.load(std::memory_order_acquire);
    if (!_initialized.load(std::memory_order_acquire) || dispatcher == nullptr) {
        Platform::Console::LogError(NOT_INITIALIZED_MESSAGE);
        throw InvalidOperationException(NOT_INITIALIZED_MESSAGE);
    }
    return *dispatcher;
}

void Dispatcher::ToMainThread(std::function<void()> a)
{
    Queue& q = SharedQueue();
    std::function<void()> dropped; // destroyed outside the lock: its captures may queue again
    {
        std::lock_guard lock(q.lock);
        switch (q.phase) {
        case Queue::Phase::Open:
            q.items.push_back(std::move(a));
            return;
        case Queue::Phase::Closed:
            dropped = std::move(a);
            return;
        case Queue::Phase::Unopened:
            break;
        }
    }
    instance(); // raises: nothing was ever initialized
}

TaskPtr<bool> Dispatcher::TaskToMainThread(std::function<void()> a)
{
    return TaskDetail::MainThreadTask<bool>([a = std::move(a)] {
        a();
        return true;
    });
}

void Dispatcher::ToMainThreadAfterDelay(float seconds, std::function<void()> a)
{
    ToMainThread([seconds, a = std::move(a)] {
        if (Dispatcher* d = _instance.load(std::memory_order_acquire); d && d->IsAlive())
            d->LaunchRoutine(d->AfterDelay(seconds, a));
    });
}

Platform::Routine Dispatcher::AfterDelay(float seconds, std::function<void()> a)
{
    co_await Platform::Wait::Seconds(seconds);
    ToMainThread(std::move(a));
}

Platform::RoutineHandle Dispatcher::LaunchRoutine(Platform::Routine routine) { return StartRoutine(std::move(routine)); }

void Dispatcher::OnUpdate()
{
    if (m_q == nullptr)
        return;
    Queue& q = *m_q;
    for (;;) {
        {
            std::lock_guard lock(q.lock);
            if (q.items.empty())
                return;
            m_batch.swap(q.items); // q.items takes the spent batch's capacity
        }
        size_t i = 0;
        try {
            for (; i < m_batch.size(); ++i) {
                std::function<void()> action = std::move(m_batch[i]);
                if (action)
                    action();
            }
        } catch (...) {
            // What had not run goes back ahead of what was queued meanwhile, for the next frame.
            std::vector<std::function<void()>> rest(std::make_move_iterator(m_batch.begin() + static_cast<std::ptrdiff_t>(i) + 1),
                std::make_move_iterator(m_batch.end()));
            m_batch.clear();
            {
                std::lock_guard lock(q.lock);
                if (q.phase == Queue::Phase::Open)
                    q.items.insert(q.items.begin(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
            }
            throw;
        }
        m_batch.clear();
    }
}

void Dispatcher::OnDestroy()
{
    if (_instance.load(std::memory_order_acquire) != this)
        return;
    std::vector<std::function<void()>> dropped;
    {
        std::lock_guard lock(m_q->lock);
        m_q->phase = Queue::Phase::Closed;
        dropped.swap(m_q->items);
    }
    _initialized.store(false, std::memory_order_release);
    _instance.store(nullptr, std::memory_order_release);
    dropped.clear(); // outside the lock: a dropped main-thread task ends Aborted here
}

namespace TaskDetail {
void ToMainThread(std::function<void()> action) { Dispatcher::ToMainThread(std::move(action)); }

void InitializeDispatcherOnMainThread()
{
    if (Dispatcher::IsMainThread() && Platform::Engine::Current() != nullptr)
        Dispatcher::Initialize();
}
} // namespace TaskDetail

} // namespace Basalt
