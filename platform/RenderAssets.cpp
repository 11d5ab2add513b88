// The JSON forms of the render and sound assets: textures, cube maps, sprites, light probes,
// materials and sound clips.
#include "platform/LightProbes.h"
#include "platform/Material.h"
#include "platform/Sprite.h"
#include "platform/Texture.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <initializer_list>

namespace Platform {

using json = nlohmann::json;

namespace {

constexpr int32_t MAX_TEXTURE_SIZE = 16384;

// A document's keys, checked once: a parse error or a misshapen key names what is wrong.
class Reader {
public:
    // Parses the text and settles at once whether there is a document to read. The checks below
    // return false once one has failed, so a caller can chain them with || and give up at the
    // first false.
    Reader(std::string_view kind, std::string_view name, std::string_view text, std::string* error)
        : m_kind(kind), m_name(name), m_error(error)
    {
        // The false turns exceptions off: broken text comes back as a discarded value, tested
        // next, instead of being thrown out of Parse.
        m_doc = json::parse(text.begin(), text.end(), nullptr, false);
        if (m_doc.is_discarded())
            Fail("not a JSON document");
        else if (!m_doc.is_object())
            Fail("not a JSON object");
    }

    bool Ok() const { return m_ok; }
    // Keys may be looked up in it only when it is an object; a true result from OnlyKeys
    // establishes that.
    const json& Doc() const { return m_doc; }

    // Always returns false, so a check can end with "return Fail(...)". A null error pointer drops
    // the message but the reader still counts as failed.
    bool Fail(std::string why)
    {
        // Only the first failure is written; a later, more general message cannot replace it.
        if (m_ok && m_error)
            *m_error = std::string(m_kind) + " \"" + std::string(m_name) + "\": " + why;
        m_ok = false;
        return false;
    }

    // Unknown keys are refused: a misspelt key would otherwise pass as a default silently.
    bool OnlyKeys(std::initializer_list<std::string_view> keys)
    {
        if (!m_ok)
            return false;
        // Compares exact spelling and stops at the first key outside the list. A key that is
        // absent is no error here.
        for (const auto& [key, value] : m_doc.items()) {
            bool known = false;
            for (std::string_view k : keys)
                known = known || key == k;
            if (!known)
                return Fail("unknown key \"" + key + "\"");
        }
        return true;
    }

    // An absent optional key leaves out as it was, so the caller's initial value acts as the
    // default. Both bounds are included: with 1 to 16384, 16384 passes and 16385 fails.
    bool Int(const char* key, int32_t& out, bool required, int32_t min, int32_t max)
    {
        if (!m_ok)
            return false;
        auto it = m_doc.find(key);
        if (it == m_doc.end())
            return required ? Fail(std::string("\"") + key + "\" is missing") : true;
        // The type test comes first, since get would throw on a text or an array. A number written
        // as 512.0 is floating-point to the parser and is refused. The range is compared in 64
        // bits, before narrowing, so 4294967297 cannot slip through as 1.
        if (!it->is_number_integer() || it->get<int64_t>() < min || it->get<int64_t>() > max)
            return Fail(std::string("\"") + key + "\" is not an integer from " + std::to_string(min) + " to " + std::to_string(max));
        out = it->get<int32_t>();
        return true;
    }

    // An absent key succeeds and keeps the value already in out. Integers are accepted as well,
    // and min itself passes.
    bool Float(const char* key, float& out, float min)
    {
        if (!m_ok)
            return false;
        auto it = m_doc.find(key);
        if (it == m_doc.end())
            return true;
        if (!it->is_number() || !std::isfinite(it->get<double>()) || it->get<double>() < min)
            return Fail(std::string("\"") + key + "\" is not a number of at least " + std::to_string(min));
        out = it->get<float>();
        return true;
    }

    // Absent and empty are different cases: an absent key keeps the default, while an empty text
    // is refused only if nonEmpty is set.
    bool Text(const char* key, std::string& out, bool nonEmpty)
    {
        if (!m_ok)
            return false;
        auto it = m_doc.find(key);
        if (it == m_doc.end())
            return true;
        if (!it->is_string() || (nonEmpty && it->get<std::string>().empty()))
            return Fail(std::string("\"") + key + "\" is not a " + (nonEmpty ? "non-empty " : "") + "text");
        out = it->get<std::string>();
        return true;
    }

private:
    std::string_view m_kind;
    std::string_view m_name;
    std::string* m_error;
    json m_doc;
    // Never set back to true once Fail has cleared it.
    bool m_ok = true;
};

// Demands exactly count numbers. Elements are stored as they are checked, so a failure at the
// third has already overwritten the first two; callers pass scratch storage or discard the result.
bool ReadNumbers(const json& v, size_t count, float* out)
{
    if (!v.is_array() || v.size() != count)
        return false;
    for (size_t i = 0; i < count; ++i) {
        if (!v[i].is_number() || !std::isfinite(v[i].get<double>()))
            return false;
        out[i] = v[i].get<float>();
    }
    return true;
}

// Same order of channels as Material::Parse reads back.
json ColorJson(Color c) { return json::array({ c.r, c.g, c.b, c.a }); }

} // namespace

// ---------------------------------------------------------------- textures

std::unique_ptr<Texture> Texture::Parse(std::string name, std::string_view text, std::string* error)
{
    Reader r("texture", name, text, error);
    int32_t w = 0, h = 0;
    // Stands when the document has no format key. Any non-empty text may replace it; it is not
    // compared with a list of known formats.
    std::string format = "RGBA32";
    if (!r.OnlyKeys({ "width", "height", "format" }) || !r.Int("width", w, true, 1, MAX_TEXTURE_SIZE)
        || !r.Int("height", h, true, 1, MAX_TEXTURE_SIZE) || !r.Text("format", format, true))
        return nullptr;
    return std::make_unique<Texture>(std::move(name), w, h, std::move(format));
}

std::string Texture::ToJson(int32_t width, int32_t height, std::string_view format)
{
    // Braced pairs that begin with a text become an object, here with the three keys Parse
    // accepts. No range is checked on the way out.
    return json { { "width", width }, { "height", height }, { "format", format } }.dump();
}

std::unique_ptr<Cubemap> Cubemap::Parse(std::string name, std::string_view text, std::string* error)
{
    Reader r("cube map", name, text, error);
    // The 0 never reaches a cube map: the key is required, so success means a size from 1 to
    // 16384.
    int32_t size = 0;
    std::string format = "RGBA32";
    if (!r.OnlyKeys({ "size", "format" }) || !r.Int("size", size, true, 1, MAX_TEXTURE_SIZE) || !r.Text("format", format, true))
        return nullptr;
    return std::make_unique<Cubemap>(std::move(name), size, std::move(format));
}

std::string Cubemap::ToJson(int32_t size, std::string_view format)
{
    return json { { "size", size }, { "format", format } }.dump();
}

// ---------------------------------------------------------------- sprites

std::unique_ptr<Sprite> Sprite::Parse(std::string name, std::string_view text, std::string* error)
{
    Reader r("sprite", name, text, error);
    SpriteDesc d;
    // A true result also means the document is an object, which the direct key lookups below
    // depend on. The texture name may be empty.
    if (!r.OnlyKeys({ "texture", "rect", "pivot", "pixelsPerUnit" }) || !r.Text("texture", d.texture, false))
        return nullptr;
    const json& doc = r.Doc();
    float rect[4] {};
    // contains must come before the subscript: indexing a const document by a missing key is
    // undefined behaviour. The sizes are tested once rect has been filled: [0, 0, 32, 16] passes,
    // [0, 0, 32, 0] fails.
    if (!doc.contains("rect") || !ReadNumbers(doc["rect"], 4, rect) || rect[2] <= 0 || rect[3] <= 0) {
        r.Fail("\"rect\" is not [x, y, width, height] with a positive width and height");
        return nullptr;
    }
    d.x = rect[0];
    d.y = rect[1];
    d.width = rect[2];
    d.height = rect[3];
    // Optional: without the key, the pivot that SpriteDesc starts with stays.
    if (doc.contains("pivot")) {
        float pivot[2] {};
        if (!ReadNumbers(doc["pivot"], 2, pivot)) {
            r.Fail("\"pivot\" is not [x, y]");
            return nullptr;
        }
        d.pivot = { pivot[0], pivot[1] };
    }
    // Float admits its minimum, so 0 gets past it and is caught by the second test. If Float
    // itself failed, its message stands, because the Fail below comes second.
    if (!r.Float("pixelsPerUnit", d.pixelsPerUnit, 0) || d.pixelsPerUnit <= 0) {
        r.Fail("\"pixelsPerUnit\" is not a positive number");
        return nullptr;
    }
    return std::make_unique<Sprite>(std::move(name), std::move(d));
}

std::string Sprite::ToJson(const SpriteDesc& d)
{
    // The pivot list has two elements but begins with a number, so it becomes an array and not a
    // key with its value.
    return json { { "texture", d.texture }, { "rect", { d.x, d.y, d.width, d.height } }, { "pivot", { d.pivot.x, d.pivot.y } },
        { "pixelsPerUnit", d.pixelsPerUnit } }
        .dump();
}

// ---------------------------------------------------------------- light probes

std::unique_ptr<LightProbes> LightProbes::Parse(std::string name, std::string_view text, std::string* error)
{
    Reader r("light probes", name, text, error);
    if (!r.OnlyKeys({ "positions", "coefficients" }))
        return nullptr;
    const json& doc = r.Doc();
    auto positions = doc.find("positions");
    auto coefficients = doc.find("coefficients");
    // Probe i takes position i and coefficient set i, hence the equal lengths. Two empty arrays
    // pass and give a set with no probes.
    if (positions == doc.end() || !positions->is_array() || coefficients == doc.end() || !coefficients->is_array()
        || positions->size() != coefficients->size()) {
        r.Fail("\"positions\" and \"coefficients\" must be arrays of the same length");
        return nullptr;
    }
    std::vector<Vector3> p(positions->size());
    std::vector<SphericalHarmonicsL2> c(coefficients->size());
    for (size_t i = 0; i < p.size(); ++i) {
        float xyz[3] {};
        // The coefficients go straight into the probe's own storage, which has to hold 27 floats.
        // One bad entry rejects the whole set; its index in the message counts from 0.
        if (!ReadNumbers((*positions)[i], 3, xyz) || !ReadNumbers((*coefficients)[i], 27, c[i].data())) {
            r.Fail("probe " + std::to_string(i) + " needs a position of 3 numbers and 27 coefficients");
            return nullptr;
        }
        p[i] = { xyz[0], xyz[1], xyz[2] };
    }
    return std::make_unique<LightProbes>(std::move(name), std::move(p), std::move(c));
}

std::string LightProbes::ToJson(const std::vector<Vector3>& positions, const std::vector<SphericalHarmonicsL2>& coefficients)
{
    // Made arrays explicitly: a default json value is null, so an empty list would otherwise be
    // written as null instead of [].
    json p = json::array(), c = json::array();
    for (const Vector3& v : positions)
        p.push_back({ v.x, v.y, v.z });
    for (const auto& sh : coefficients)
        c.push_back(json(sh));
    return json { { "positions", std::move(p) }, { "coefficients", std::move(c) } }.dump();
}

// ---------------------------------------------------------------- materials

std::shared_ptr<Material> Material::Copy(std::string name) const
{
    // An empty name means keeping this material's own.
    auto m = std::make_shared<Material>(name.empty() ? Name() : std::move(name), m_shader);
    m->m_color = m_color;
    m->m_renderQueue = m_renderQueue;
    m->m_floats = m_floats;
    m->m_colors = m_colors;
    m->m_textures = m_textures;
    m->m_renderTextures = m_renderTextures;
    return m;
}

// The empty optional tells a property that is not set from one that is set to 0.
std::optional<float> Material::GetFloat(const std::string& name) const
{
    auto it = m_floats.find(name);
    return it == m_floats.end() ? std::nullopt : std::optional<float>(it->second);
}

std::optional<Color> Material::GetColor(const std::string& name) const
{
    auto it = m_colors.find(name);
    return it == m_colors.end() ? std::nullopt : std::optional<Color>(it->second);
}

std::optional<std::string> Material::GetTextureName(const std::string& name) const
{
    auto it = m_textures.find(name);
    return it == m_textures.end() ? std::nullopt : std::optional<std::string>(it->second);
}

std::unique_ptr<Material> Material::Parse(std::string name, std::string_view text, std::string* error)
{
    Reader r("material", name, text, error);
    std::string shader = "Standard";
    int32_t queue = GEOMETRY_QUEUE;
    if (!r.OnlyKeys({ "shader", "color", "renderQueue", "floats", "colors", "textures" }) || !r.Text("shader", shader, true)
        || !r.Int("renderQueue", queue, false, 0, 5000))
        return nullptr;
    auto m = std::make_unique<Material>(std::move(name), std::move(shader));
    m->m_renderQueue = queue;
    const json& doc = r.Doc();
    // Reads into a scratch array first, so out changes only when four numbers were found.
    auto color = [&](const json& v, Color& out) {
        float c[4] {};
        if (!ReadNumbers(v, 4, c))
            return false;
        out = { c[0], c[1], c[2], c[3] };
        return true;
    };
    if (doc.contains("color") && !color(doc["color"], m->m_color)) {
        r.Fail("\"color\" is not [r, g, b, a]");
        return nullptr;
    }
    // Runs read over one optional object of named entries. A missing table is accepted and adds
    // nothing; the first entry that read refuses ends the walk.
    auto table = [&](const char* key, auto&& read) {
        auto it = doc.find(key);
        if (it == doc.end())
            return true;
        if (!it->is_object())
            return r.Fail(std::string("\"") + key + "\" is not an object");
        for (const auto& [k, v] : it->items())
            if (!read(k, v))
                return r.Fail(std::string("\"") + key + "\" entry \"" + k + "\" does not fit");
        return true;
    };
    // The && chain stops at the first table that fails. Entries stored before that stay in m,
    // which is then discarded by the null return.
    const bool ok = table("floats", [&](const std::string& k, const json& v) {
        if (!v.is_number() || !std::isfinite(v.get<double>()))
            return false;
        m->m_floats[k] = v.get<float>();
        return true;
    }) && table("colors", [&](const std::string& k, const json& v) {
        Color c;
        if (!color(v, c))
            return false;
        m->m_colors[k] = c;
        return true;
    }) && table("textures", [&](const std::string& k, const json& v) {
        if (!v.is_string())
            return false;
        m->m_textures[k] = v.get<std::string>();
        return true;
    });
    if (!ok)
        return nullptr;
    return m;
}

std::string Material::ToJson() const
{
    // Objects from the start, so a material without entries writes {}; Parse refuses null for a
    // table.
    json floats = json::object(), colors = json::object(), textures = json::object();
    for (const auto& [k, v] : m_floats)
        floats[k] = v;
    for (const auto& [k, v] : m_colors)
        colors[k] = ColorJson(v);
    for (const auto& [k, v] : m_textures)
        textures[k] = v;
    // Covers the same six keys that Parse accepts. Entries in m_renderTextures, which Copy carries
    // over, are not written.
    return json { { "shader", m_shader }, { "color", ColorJson(m_color) }, { "renderQueue", m_renderQueue },
        { "floats", std::move(floats) }, { "colors", std::move(colors) }, { "textures", std::move(textures) } }
        .dump();
}


} // namespace Platform
