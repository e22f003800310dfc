// Registration of the compiled-in icon resources and loading of icons by name.
#include "windows/iconResources.h"

// At global scope on purpose: Q_INIT_RESOURCE declares the initialiser AUTORCC generates for
// icons.qrc in the enclosing namespace, which must be the global one.
static bool registerIconResources() {
    Q_INIT_RESOURCE(icons);
    return true;
}

namespace voluscope {

void initIconResources() {
    static const bool registered = registerIconResources();
    (void)registered;
}

QIcon projectIcon(const QString& name) {
    initIconResources();
    return QIcon(QStringLiteral(":/icons/") + name + QStringLiteral(".svg"));
}

} // namespace voluscope
