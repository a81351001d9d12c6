// The program's own picture, drawn at any size: the window and tray icon,
// and the installed icons (orvelin-icon writes them at build time).
#pragma once

#include <QImage>

namespace orvelin::qt {

QImage appIconImage(int size);

}  // namespace orvelin::qt
