// The rules of the members that mix two colours component by component in another colour
// model, in catalogue order (blendyiqqmultiply, a composition, is not among them). One
// table serves the per-pixel members and the bulk loops, so both apply the same rule.
//
// X(name, model, rule): model is HSL, HSV, HCY, CMYK, XYZ, LAB, YIQ or YUV; the rule builds
// the mixed colour M, which starts as the destination D, from the source S. S(k), D(k) and
// M(k) are component k as floats; sums, products and means are formed in double and
// stored through f() (a float), as the user of the table defines it.
#pragma once

#define PIXEL_COMPONENT_MEMBERS(X) \
    X(blendhslhue, HSL, M(0) = S(0)) \
    X(blendhslsaturation, HSL, M(1) = S(1)) \
    X(blendhslsaturationadd, HSL, M(1) = f(std::min(1.0, static_cast<double>(D(1)) + S(1)))) \
    X(blendhslsaturationburn, HSL, M(1) = f(std::max(0.0, D(1) - (1.0 - S(1))))) \
    X(blendhslsaturationsubtract, HSL, M(1) = f(std::max(0.0, static_cast<double>(D(1)) - S(1)))) \
    X(blendhslsaturationaverage, HSL, M(1) = f((static_cast<double>(D(1)) + S(1)) / 2)) \
    X(blendhsllightness, HSL, M(2) = S(2)) \
    X(blendhsllightnessaverage, HSL, M(2) = f((static_cast<double>(D(2)) + S(2)) / 2)) \
    X(blendhsvvalue, HSV, M(2) = S(2)) \
    X(blendhsvvaluedarken, HSV, M(2) = std::min(D(2), S(2))) \
    X(blendhsvvaluelighten, HSV, M(2) = std::max(D(2), S(2))) \
    X(blendhsvvalueaverage, HSV, M(2) = f((static_cast<double>(D(2)) + S(2)) / 2)) \
    X(blendhcychroma, HCY, M(1) = S(1)) \
    X(blendhslhuesat, HSL, (M(0) = S(0), M(1) = S(1))) \
    X(blendhcyhuechroma, HCY, (M(0) = S(0), M(1) = S(1))) \
    X(blendhslsatlight, HSL, (M(1) = S(1), M(2) = S(2))) \
    X(blendhcychromaluma, HCY, (M(1) = S(1), M(2) = S(2))) \
    X(blendhslhuelight, HSL, (M(0) = S(0), M(2) = S(2))) \
    X(blendhcyhueluma, HCY, (M(0) = S(0), M(2) = S(2))) \
    X(blendhsllightnessadd, HSL, M(2) = f(std::min(1.0, static_cast<double>(D(2)) + S(2)))) \
    X(blendhsllightnessburn, HSL, M(2) = f(std::max(0.0, D(2) - (1.0 - S(2))))) \
    X(blendhsllightnesssubtract, HSL, M(2) = f(std::max(0.0, static_cast<double>(D(2)) - S(2)))) \
    X(blendcmykmagentayellow, CMYK, (M(1) = S(1), M(2) = S(2))) \
    X(blendcmykcyanyellow, CMYK, (M(0) = S(0), M(2) = S(2))) \
    X(blendcmykcyanmagenta, CMYK, (M(0) = S(0), M(1) = S(1))) \
    X(blendcmykblack, CMYK, M(3) = S(3)) \
    X(blendcmykmagentayellowblack, CMYK, (M(1) = S(1), M(2) = S(2), M(3) = S(3))) \
    X(blendcmykcyanyellowblack, CMYK, (M(0) = S(0), M(2) = S(2), M(3) = S(3))) \
    X(blendcmykcyanmagentablack, CMYK, (M(0) = S(0), M(1) = S(1), M(3) = S(3))) \
    X(blendxyzx, XYZ, M(0) = S(0)) \
    X(blendxyzy, XYZ, M(1) = S(1)) \
    X(blendxyzz, XYZ, M(2) = S(2)) \
    X(blendxyzxy, XYZ, (M(0) = S(0), M(1) = S(1))) \
    X(blendxyzyz, XYZ, (M(1) = S(1), M(2) = S(2))) \
    X(blendxyzxz, XYZ, (M(0) = S(0), M(2) = S(2))) \
    X(blendxyzmultiply, XYZ, (M(0) = f(static_cast<double>(S(0)) * D(0)), M(1) = f(static_cast<double>(S(1)) * D(1)), M(2) = f(static_cast<double>(S(2)) * D(2)))) \
    X(blendxyzadd, XYZ, (M(0) = f(static_cast<double>(S(0)) + D(0)), M(1) = f(static_cast<double>(S(1)) + D(1)), M(2) = f(static_cast<double>(S(2)) + D(2)))) \
    X(blendxyzlinearburn, XYZ, (M(0) = f(D(0) - (1.0 - S(0))), M(1) = f(D(1) - (1.0 - S(1))), M(2) = f(D(2) - (1.0 - S(2))))) \
    X(blendlabl, LAB, M(0) = S(0)) \
    X(blendlaba, LAB, M(1) = S(1)) \
    X(blendlabb, LAB, M(2) = S(2)) \
    X(blendlabla, LAB, (M(0) = S(0), M(1) = S(1))) \
    X(blendlabab, LAB, (M(1) = S(1), M(2) = S(2))) \
    X(blendlablb, LAB, (M(0) = S(0), M(2) = S(2))) \
    X(blendlabmix, LAB, (M(0) = f((static_cast<double>(S(0)) + D(0)) / 2), M(1) = f(static_cast<double>(S(1)) + D(1)), M(2) = f(static_cast<double>(S(2)) + D(2)))) \
    X(blendyiqy, YIQ, M(0) = S(0)) \
    X(blendyiqyadd, YIQ, M(0) = f(static_cast<double>(D(0)) + S(0))) \
    X(blendyiqysubtract, YIQ, M(0) = f(static_cast<double>(D(0)) - S(0))) \
    X(blendyiqmix, YIQ, (M(0) = f(static_cast<double>(S(0)) * D(0)), M(1) = f((static_cast<double>(D(1)) + S(1)) / 2), M(2) = f((static_cast<double>(D(2)) + S(2)) / 2))) \
    X(blendyiqi, YIQ, M(1) = S(1)) \
    X(blendyiqq, YIQ, M(2) = S(2)) \
    X(blendyiqiadd, YIQ, M(1) = f(static_cast<double>(S(1)) + D(1))) \
    X(blendyiqqadd, YIQ, M(2) = f(static_cast<double>(S(2)) + D(2))) \
    X(blendyiqyi, YIQ, (M(0) = S(0), M(1) = S(1))) \
    X(blendyiqyq, YIQ, (M(0) = S(0), M(2) = S(2))) \
    X(blendyiqiq, YIQ, (M(1) = S(1), M(2) = S(2))) \
    X(blendyuvu, YUV, M(1) = S(1)) \
    X(blendyuvv, YUV, M(2) = S(2)) \
    X(blendyuvuadd, YUV, M(1) = f(static_cast<double>(S(1)) + D(1))) \
    X(blendyuvvadd, YUV, M(2) = f(static_cast<double>(S(2)) + D(2))) \
    X(blendyuvyu, YUV, (M(0) = S(0), M(1) = S(1))) \
    X(blendyuvyv, YUV, (M(0) = S(0), M(2) = S(2))) \
    X(blendyuvuv, YUV, (M(1) = S(1), M(2) = S(2))) \
    X(blendyiqswap, YIQ, (M(1) = f(static_cast<double>(D(2)) + S(1)), M(2) = f(static_cast<double>(D(1)) + S(2)))) \
    X(blendyuvswap, YUV, (M(1) = f(static_cast<double>(D(2)) + S(1)), M(2) = f(static_cast<double>(D(1)) + S(2))))
