// The project's icons: every toolbar, drive and application picture is in the resources and draws.
#include "windows/iconResources.h"

#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

using namespace voluscope;

TEST(IconResources, EveryPictureIsCompiledInAndDrawsAt32Pixels) {
    const char* const names[] = {"window_add",
                                 "nav_left_green",
                                 "nav_right_green",
                                 "folder_up",
                                 "home",
                                 "refresh",
                                 "refresh_stop",
                                 "document_refresh",
                                 "document_refresh_stop",
                                 "cube_blue_nested",
                                 "cube_blue",
                                 "star_green",
                                 "ghost",
                                 "flower_blue",
                                 "cubes",
                                 "drive_fixed",
                                 "drive_removable",
                                 "drive_network",
                                 "drive_optical",
                                 "drive_ram",
                                 "voluscope"};
    for (const char* name : names) {
        const QIcon icon = projectIcon(QString::fromLatin1(name));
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
