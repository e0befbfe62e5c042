#import "AppDelegate.h"
#import "NotesViewController.h"

@interface AppDelegate ()
@property (nonatomic, strong) NotesViewController *notes;
@end

@implementation AppDelegate

- (BOOL)application:(UIApplication *)application didFinishLaunchingWithOptions:(NSDictionary *)launchOptions {
    self.window = [[UIWindow alloc] initWithFrame:[[UIScreen mainScreen] bounds]];
    self.notes = [[NotesViewController alloc] init];
    self.window.rootViewController = self.notes;
    [self.window makeKeyAndVisible];
    NSLog(@"launched with %@", launchOptions);
    return YES;
}

@end
