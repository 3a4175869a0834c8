// The program's icon (a database with an arrow into it), in 16, 32, 48 and 64 pixels.
#pragma once

#include <QIcon>

namespace rt {

QIcon application_icon();

}  // namespace rt
