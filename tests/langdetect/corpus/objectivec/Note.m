#import <Foundation/Foundation.h>

@interface Note : NSObject
@property (nonatomic, copy) NSString *title;
@property (nonatomic, strong) NSDate *created;
- (instancetype)initWithTitle:(NSString *)title;
@end

@implementation Note

- (instancetype)initWithTitle:(NSString *)title {
    self = [super init];
    if (self) {
        _title = [title copy];
        _created = [NSDate date];
    }
    return self;
}

- (NSString *)description {
    return [NSString stringWithFormat:@"<Note %@>", self.title];
}

@end
