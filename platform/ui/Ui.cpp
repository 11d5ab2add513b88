/*
 * Describes the user-interface components to the TypeRegistry, so that templates can read and
 * write their fields by name. RegisterTypes() declares plain members through the builder; fields
 * that need a setter or a special form are built by Property() or ColorField() and appended by
 * AddFields(). Each such field carries a get function that writes JSON and a set function that
 * answers false when the JSON does not fit.
 */
#include "platform/ui/Ui.h"

#include "platform/TypeRegistry.h"

#include <nlohmann/json.hpp>

namespace Platform::Ui {

namespace {

using json = nlohmann::json;

// A field read and written through a getter and a setter, so that clamping and
// notification rules hold for values coming from templates too.
template <class T, class V>
FieldInfo Property(std::string name, V (T::*get)() const, void (T::*set)(V))
{
    // The member pointers are captured by value, so the functions stay valid after this call. The
    // casts to T are unchecked: the field may only be used on objects that are a T.
    FieldInfo f;
    f.name = std::move(name);
    f.get = [get](const Object& o, json& out) { FieldCodec::Write(out, (static_cast<const T&>(o).*get)()); };
    f.set = [set](Object& o, const json& in, const RefResolver*) {
        V v {};
        // On a failed read the setter is not called and the object keeps its old value.
        if (!FieldCodec::Read(in, v))
            return false;
        (static_cast<T&>(o).*set)(v);
        return true;
    };
    return f;
}

template <class T>
FieldInfo ColorField(std::string name, Color T::*member)
{
    FieldInfo f;
    f.name = std::move(name);
    f.get = [member](const Object& o, json& out) {
        const Color& c = static_cast<const T&>(o).*member;
        // Written as four numbers in the order the setter reads them: half-transparent white is
        // [1, 1, 1, 0.5].
        out = json::array({ c.r, c.g, c.b, c.a });
    };
    f.set = [member](Object& o, const json& in, const RefResolver*) {
        std::vector<float> v;
        // The length is checked before indexing; a list of three numbers is refused and leaves the
        // color untouched.
        if (!FieldCodec::Read(in, v) || v.size() != 4)
            return false;
        static_cast<T&>(o).*member = { v[0], v[1], v[2], v[3] };
        return true;
    };
    return f;
}

// The builder takes fields that are plain members; the others are added to the
// registered entry afterwards (registering a name again replaces it in place).
template <class T>
void AddFields(const TypeBuilder<T>& builder, std::vector<FieldInfo> fields)
{
    // A copy of the entry, so the fields declared through the builder stay in front of the
    // appended ones.
    TypeInfo info = builder.Info();
    for (auto& f : fields)
        info.fields.push_back(std::move(f));
    TypeRegistry::Add(std::move(info));
}

} // namespace

void RegisterTypes()
{
    AddFields(TypeRegistry::Register<Canvas, Component>("Platform.Ui.Canvas")
                  .Field("scaleFactor", &Canvas::scaleFactor)
                  .Field("sortingOrder", &Canvas::sortingOrder)
                  .Field("worldCamera", &Canvas::worldCamera)
                  .Field("planeDistance", &Canvas::planeDistance),
        { Property("renderMode", &Canvas::RenderModeNumber, &Canvas::SetRenderModeNumber) });
    TypeRegistry::Register<RectTransform, Component>("Platform.Ui.RectTransform")
        .Field("anchorMin", &RectTransform::anchorMin)
        .Field("anchorMax", &RectTransform::anchorMax)
        .Field("pivot", &RectTransform::pivot)
        .Field("anchoredPosition", &RectTransform::anchoredPosition)
        .Field("sizeDelta", &RectTransform::sizeDelta);

    AddFields(TypeRegistry::Register<Graphic, Component>("Platform.Ui.Graphic").Field("raycastTarget", &Graphic::raycastTarget),
        { ColorField("color", &Graphic::color) });
    TypeRegistry::Register<Text, Graphic>("Platform.Ui.Text")
        .Field("text", &Text::text)
        .Field("fontSize", &Text::fontSize)
        .Field("alignment", &Text::alignment);
    AddFields(TypeRegistry::Register<Image, Graphic>("Platform.Ui.Image").Field("sprite", &Image::sprite),
        { Property("fillAmount", &Image::FillAmount, &Image::SetFillAmount) });

    TypeRegistry::Register<Selectable, Component>("Platform.Ui.Selectable")
        .Field("interactable", &Selectable::interactable)
        .Field("targetGraphic", &Selectable::targetGraphic)
        .Field("transition", &Selectable::transition);
    TypeRegistry::Register<Button, Selectable>("Platform.Ui.Button");
    // isOn uses the silent setter, so loading a template does not run the toggle's listeners.
    AddFields(TypeRegistry::Register<Toggle, Selectable>("Platform.Ui.Toggle"),
        { Property("isOn", &Toggle::IsOn, &Toggle::SetIsOnWithoutNotify) });
    // The range must come before the value, which is clamped to the range in force: a value of 50
    // meant for 0 to 100 would become 1 under the default range.
    AddFields(TypeRegistry::Register<Slider, Selectable>("Platform.Ui.Slider"),
        { Property("minValue", &Slider::MinValue, &Slider::SetMinValue),
            Property("maxValue", &Slider::MaxValue, &Slider::SetMaxValue),
            Property("value", &Slider::Value, &Slider::SetValueWithoutNotify) });
}

} // namespace Platform::Ui
