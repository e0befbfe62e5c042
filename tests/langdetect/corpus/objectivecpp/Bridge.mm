#import <Foundation/Foundation.h>
#include <string>
#include <vector>

@interface WordCounter : NSObject
- (NSUInteger)countWordsIn:(NSString *)text;
@end

@implementation WordCounter

- (NSUInteger)countWordsIn:(NSString *)text {
    std::string utf8 = [text UTF8String];
    std::vector<std::string> words;
    std::string current;
    for (char c : utf8) {
        if (c == ' ') {
            if (!current.empty()) words.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) words.push_back(current);
    return words.size();
}

@end
