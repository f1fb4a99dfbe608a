// The feature library's identifiers of the eight-bit palette types. Each
// identifier is an object whose first member is its GUID text; the palette
// chooser and the paletted options page name the fixed palette types by them.
#pragma once

namespace Features {

struct FeatureId {
    const wchar_t* guid;
};

namespace Color::Palettes::EightBit {
inline constexpr FeatureId UniformColors{L"5eb889e2-d5c4-4079-8954-1bf526830dcb"};
inline constexpr FeatureId StandardVGA{L"2d8afba2-7e5c-47e1-8b9b-c450a8a8aa83"};
inline constexpr FeatureId Adaptive{L"73417c06-9f82-46d5-8c0b-bebdc2247f72"};
inline constexpr FeatureId Optimized{L"a9890ebd-63f7-44c3-b9bc-a97164e059c0"};
inline constexpr FeatureId BlackBody{L"bf4b628d-ceb5-4b2d-a7a7-ae93d0a06b91"};
inline constexpr FeatureId Grayscale{L"175622f9-499c-4c51-9cd2-af8fb96c8c02"};
inline constexpr FeatureId System{L"b181dace-697d-4285-a19b-4c744d27b99d"};
} // namespace Color::Palettes::EightBit

} // namespace Features
