#pragma once

// The feature string of a modal web dialog ("dialogWidth:500px;dialogHeight:200px;center:no"): items at
// ';', name and value at ':'; an item is used only when it has exactly two parts; values read as their
// leading integer. The rectangle starts at 0, 0, 400, 300 with centering on.

#include <string>

struct DialogFeatures
{
    int left = 0;
    int top = 0;
    int right = 400;
    int bottom = 300;
    bool center = true;
    // The number of items the text gave (even unusable ones).
    int itemCount = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

// Applies the text to the features; the extra width and height are added to the dialog's given size
// (the web-page dialog adds its frame this way).
void ApplyDialogFeatures(const std::string &text, DialogFeatures &features, int extraWidth = 0, int extraHeight = 0);
