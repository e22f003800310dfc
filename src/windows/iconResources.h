// The project's own pictures (toolbar actions, drive kinds, application icon) as Qt resources
// under ":/icons/<name>.svg".
#pragma once

#include <QIcon>
#include <QString>

namespace voluscope {

// Registers the compiled-in icon resources. The library is static, so the linker would drop the
// resource object unless something references it; call once before the first icon is loaded
// (further calls do nothing).
void initIconResources();

// The icon ":/icons/<name>.svg", e.g. projectIcon("home"); registers the resources first.
QIcon projectIcon(const QString& name);

} // namespace voluscope
