// The project's icons: every toolbar, drive and application picture is in the resources and draws.
#include "windows/iconResources.h"
#include "view/toolbarState.h"

#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace voluscope;

TEST(IconResources, EveryPictureIsCompiledInAndDrawsAt32Pixels) {
    std::vector<std::string> names;
    for (int image = 0; image < kActionImageCount; ++image) {
        names.emplace_back(actionImageName(static_cast<TActionImage>(image)));
    }
    names.insert(names.end(), {"drive_fixed", "drive_removable", "drive_network", "drive_optical",
                               "drive_ram", "voluscope"});
    for (const std::string& name : names) {
        const QIcon icon = projectIcon(QString::fromStdString(name));
        ASSERT_FALSE(icon.isNull()) << name;
        const QImage image = icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), QSize(32, 32)) << name;
        int opaque = 0;
        int dark = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const QColor c = image.pixelColor(x, y);
                opaque += c.alpha() > 200;
                dark += c.alpha() > 200 && c.lightness() < 60;
            }
        // A bold picture covers a good part of its square and has its dark outline.
        EXPECT_GT(opaque, 32 * 32 / 5) << name;
        EXPECT_GT(dark, 20) << name;
    }
}
