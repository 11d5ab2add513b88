/*
 * Plays game sounds through engine audio sources: one looping source for music, and a stack of
 * idle sources that effects are taken from and given back to. PlaySound is the main path: it runs
 * Init, scales the volume, makes sure of a listener, takes a source from GetAudioSource and starts
 * it. The instance, the listener and the game-mode flag sit in one static state shared by the
 * static accessors, while the pool and the settings belong to the component. Init can fail for
 * want of a listener, so PlaySound and the mute setters call it again.
 */
#include "framework/media/SoundManager.h"

#include "framework/media/AudioBase.h"
#include "platform/Camera.h"
#include "platform/GameObject.h"

namespace Basalt {

namespace {

// Kept outside the component, so the static accessors work with no manager alive. OnDestroy clears
// the instance alone; the listener and gameMode stay.
struct SoundState {
    SoundManager* instance = nullptr;
    Platform::Ref<Platform::AudioListener> listener;
    bool gameMode = false;
};

SoundState& State()
{
    // Built at the first call, so use from another file's static initialiser cannot come too
    // early.
    static SoundState s_state;
    return s_state;
}

} // namespace

SoundManager* SoundManager::Get() { return State().instance; }
bool SoundManager::GameMode() { return State().gameMode; }
Platform::AudioListener* SoundManager::Listener() { return State().listener.Get(); }

// Null answers false, so FindListener can pass in an empty reference's pointer unchecked.
bool SoundManager::GetActive(const Platform::Component* component)
{
    return component && component->IsAlive() && !component->IsDestroyRequested() && component->Enabled()
        && component->GetGameObject().ActiveInHierarchy();
}

void SoundManager::ResetForTests() { State() = {}; }

void SoundManager::OnCreate()
{
    // Init's answer is ignored here: without a listener it fails, and PlaySound or a mute setter
    // tries again later.
    State().instance = this;
    State().gameMode = true;
    Init();
}

void SoundManager::OnDestroy()
{
    // A manager created later has put itself here already, and destroying the older one must not
    // unregister it.
    if (State().instance == this)
        State().instance = nullptr;
}

bool SoundManager::FindListener()
{
    SoundState& s = State();
    if (GetActive(s.listener.Get()))
        return true;
    // Dropping the stale listener first leaves Listener() null when the search fails, which is
    // what Init tests.
    s.listener.Reset();
    for (Platform::AudioListener* l : Platform::AudioListener::All())
        if (GetActive(l)) {
            s.listener = l;
            return true;
        }
    Platform::Camera* camera = Platform::Camera::Main();
    if (!camera) {
        const std::vector<Platform::Camera*> all = Platform::Camera::AllCameras();
        camera = all.empty() ? nullptr : all.front();
    }
    if (!camera)
        return false;
    // Added without a GetActive check. The camera's object may be inactive, so PlaySound asks
    // GetActive once more after this succeeds.
    s.listener = camera->GetGameObject().AddComponent<Platform::AudioListener>();
    return true;
}

bool SoundManager::Init()
{
    if (m_inited)
        return true;
    // One pool object for every attempt: a retry must not leave a trail of empty objects.
    if (!m_Transform) {
        Platform::GameObject* pool = Platform::GameObject::Create(std::string(POOL_OBJECT_NAME));
        pool->MarkSurviveSceneLoad();
        m_Transform = &pool->GetTransform();
    }
    FindListener();
    // The settings of the first attempt are the run's: what a setter stored meanwhile stays.
    if (!m_settingsMade) {
        m_settingsMade = true;
        m_FXSetting = {};
        m_BGMSetting = {};
    }
    if (!m_inited)
        m_effectPool.clear();
    Platform::AudioListener* l = Listener();
    if (!l)
        return false;
    m_inited = true;
    // GenerateSource stores the music source in m_BGM itself, so its answer is not needed.
    GenerateSource(AudioType::audio_BGM);
    return true;
}

// Gives the new source its channel's pitch and mute. Volume is left alone because PlaySound sets
// it for each sound.
Platform::AudioSource* SoundManager::GenerateSource(AudioType type)
{
    auto* go = Platform::GameObject::Create(std::string(SOURCE_PREFIX) + EnumUtils::GetName(type));
    auto* source = go->AddComponent<Platform::AudioSource>();
    source->priority = SOURCE_PRIORITY;
    switch (type) {
    case AudioType::audio_BGM:
        source->loop = true;
        source->pitch = m_BGMSetting.patch;
        source->mute = m_BGMSetting.mute;
        source->spatialBlend = 0;
        m_BGM = source;
        break;
    case AudioType::audio_UI:
        source->spatialBlend = 0;
        source->pitch = m_FXSetting.patch;
        source->mute = m_FXSetting.mute;
        break;
    case AudioType::audio_Scene:
        source->pitch = m_BGMSetting.patch;
        source->mute = m_BGMSetting.mute;
        break;
    case AudioType::audio_Effet:
        source->pitch = m_FXSetting.patch;
        source->mute = m_FXSetting.mute;
        break;
    }
    if (Platform::Transform* parent = m_Transform.Get())
        go->GetTransform().SetParent(parent);
    return source;
}

Platform::AudioSource* SoundManager::PopPooled()
{
    // Entries whose source was destroyed while idle are thrown away until a live one turns up.
    // Null means the stack ran out, and GetAudioSource then generates a source.
    while (!m_effectPool.empty()) {
        Platform::AudioSource* s = m_effectPool.back().Get();
        m_effectPool.pop_back();
        if (s && !s->IsDestroyRequested()) {
            s->GetGameObject().SetActive(true);
            return s;
        }
    }
    return nullptr;
}

Platform::AudioSource* SoundManager::GetAudioSource(AudioType type)
{
    Platform::AudioSource* source = nullptr;
    if (type == AudioType::audio_BGM)
        source = m_BGM.Get();
    else if (type == AudioType::audio_UI || type == AudioType::audio_Scene || type == AudioType::audio_Effet)
        source = PopPooled();
    return source ? source : GenerateSource(type);
}

void SoundManager::ReleaseSource(Platform::AudioSource* source)
{
    if (!source)
        return;
    // The music source has loop set and PopPooled does not clear it, so it is destroyed instead of
    // pooled. The next music request generates a new one.
    if (source == m_BGM.Get()) {
        Platform::Destroy(&source->GetGameObject());
        m_BGM.Reset();
        return;
    }
    // With a PoolSize of 10, a source released while ten are idle is destroyed. The signed
    // comparison makes zero or a negative size mean that nothing is pooled.
    if (static_cast<int32_t>(m_effectPool.size()) >= m_FXSetting.PoolSize) {
        Platform::Destroy(&source->GetGameObject());
        return;
    }
    m_effectPool.emplace_back(source);
    source->GetGameObject().SetActive(false);
    source->Stop();
}

Platform::AudioSource* SoundManager::PlaySound(AudioBase* audio)
{
    if (!audio || !audio->audioClip || !Init())
        return nullptr;
    Platform::AudioClip* clip = audio->audioClip.Get();
    float volume = audio->volume;
    if (audio->audioType == AudioType::audio_BGM) {
        const Platform::AudioSource* music = m_BGM.Get();
        // Clips are compared by name, so another clip object with the same name also leaves the
        // music running without a restart.
        if (music && music->IsPlaying() && music->clip && music->clip->Name() == clip->Name())
            return nullptr;
        volume *= m_BGMSetting.volume;
    } else {
        volume *= m_FXSetting.volume;
    }
    // A sound at 0.1 on a channel at 0.05 gives 0.005 and is refused. The negated test refuses NaN
    // as well.
    if (!(volume > 0.01f))
        return nullptr;
    if (!FindListener() || !GetActive(Listener()))
        return nullptr;
    Platform::AudioSource* source = GetAudioSource(audio->audioType);
    source->clip = clip;
    source->volume = volume;
    if (audio->audioType == AudioType::audio_BGM) {
        // The music source is reused from clip to clip, so it is rewound before it plays.
        source->SetTime(0);
        source->Play();
    } else {
        source->PlayOneShot(clip);
    }
    return source;
}

// Returns a copy without the destroyed sources, so callers may destroy what they get while looping
// over it.
std::vector<Platform::AudioSource*> SoundManager::Pool() const
{
    std::vector<Platform::AudioSource*> out;
    for (const auto& r : m_effectPool)
        if (Platform::AudioSource* s = r.Get())
            out.push_back(s);
    return out;
}

void SoundManager::SetFXMute(bool value)
{
    // Comes before the value is stored: the first Init resets both settings and would wipe it out.
    Init();
    if (m_FXSetting.mute == value)
        return;
    m_FXSetting.mute = value;
    for (Platform::AudioSource* s : Pool())
        s->mute = value;
}

void SoundManager::SetBGMMute(bool value)
{
    Init();
    if (m_BGMSetting.mute == value)
        return;
    m_BGMSetting.mute = value;
    if (Platform::AudioSource* music = m_BGM.Get())
        music->mute = value;
}

void SoundManager::SetFXVolume(float value)
{
    if (m_FXSetting.volume == value)
        return;
    m_FXSetting.volume = value;
    // Idle sources get the bare channel value; PlaySound replaces it with the product of sound and
    // channel volume before they are heard.
    for (Platform::AudioSource* s : Pool())
        s->volume = value;
}

void SoundManager::SetBGMVolume(float value)
{
    if (m_BGMSetting.volume == value)
        return;
    m_BGMSetting.volume = value;
    if (Platform::AudioSource* music = m_BGM.Get())
        music->volume = value;
}

void SoundManager::SetPitch(float value)
{
    for (Platform::AudioSource* s : Pool())
        s->pitch = value;
    if (Platform::AudioSource* music = m_BGM.Get())
        music->pitch = value;
}

void SoundManager::StopBGM()
{
    // The source stays in m_BGM, ready for the next music.
    if (Platform::AudioSource* music = m_BGM.Get())
        music->Stop();
}

// Destroys idle sources only. The music source and effect sources still held by callers are
// untouched, and later effects generate new ones.
void SoundManager::Clear()
{
    for (Platform::AudioSource* s : Pool())
        Platform::Destroy(&s->GetGameObject());
    m_effectPool.clear();
}

} // namespace Basalt
