// The application's look: the model's style name as a palette over Qt's
// Fusion style, the same on every desktop.
#pragma once

#include "kit/form.h"

namespace orvelin::qt {

// Applies app.StyleName now and whenever it changes.
void bindStyle(ui::TApplication& app);

}  // namespace orvelin::qt
