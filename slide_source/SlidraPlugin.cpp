// The module's registration: the one plug-in of slideshow-source, its thumbnail and factory.
#include "ffgl/CFFGLPluginInfo.h"
#include "shared/Thumbnail.h"
#include "slide_source/Slidra.h"

namespace {

CFFGLPlugin* CreateSlidra() {
  try {
    return new Slidra(SystemEnvironment());
  } catch (...) {
    return nullptr;
  }
}

const CFFGLPluginInfo slidraInfo(CreateSlidra, "PAG2", "Slidra", 2, 1, 1, 0, FF_SOURCE,
                                 "Native PowerPoint Live source for Resolume Arena",
                                 "Slidra by Pagora: a running PowerPoint slide show as a live "
                                 "source, stepped from the keyboard.");

const CFFGLThumbnailInfo slidraThumbnail(kThumbnailWidth, kThumbnailHeight,
                                         DrawThumbnail(ThumbnailKind::Slides));

}  // namespace
