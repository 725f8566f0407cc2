#include "preferences/PictureCanvas.h"

#include "app/Pictures.h"

namespace {
PictureCanvas::Loader& currentLoader() {
    static PictureCanvas::Loader loader;
    return loader;
}
} // namespace

PictureCanvas::PictureCanvas(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignCenter);
    setFocusPolicy(Qt::NoFocus);
}

void PictureCanvas::setBackdrop(const QString& name) {
    pictureName = name;
    const QPixmap picture = currentLoader() ? currentLoader()(name) : Pictures::named(name);
    if (picture.isNull())
        clear();
    else
        setPixmap(picture);
}

void PictureCanvas::setLoader(Loader loader) {
    currentLoader() = std::move(loader);
}
