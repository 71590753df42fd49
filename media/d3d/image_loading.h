// The process-wide image-loading switch: on while an image or a balloon is
// being made, so that what runs inside can tell that it does.
#pragma once

bool image_loading_state();

// Switches the state on for its lifetime and puts the previous one back.
class ImageLoadingScope {
public:
    ImageLoadingScope();
    ~ImageLoadingScope();
    ImageLoadingScope(const ImageLoadingScope&) = delete;
    ImageLoadingScope& operator=(const ImageLoadingScope&) = delete;

private:
    bool previous_;
};
