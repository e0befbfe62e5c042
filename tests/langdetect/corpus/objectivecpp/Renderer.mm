#import <Metal/Metal.h>
#include <memory>
#include <array>

namespace gfx {
struct Vertex {
    std::array<float, 3> position;
};
}

@implementation Renderer {
    id<MTLDevice> _device;
    std::unique_ptr<std::vector<gfx::Vertex>> _vertices;
}

- (instancetype)initWithDevice:(id<MTLDevice>)device {
    if ((self = [super init])) {
        _device = device;
        _vertices = std::make_unique<std::vector<gfx::Vertex>>();
    }
    return self;
}

@end
